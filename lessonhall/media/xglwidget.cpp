#include "xglwidget.h"

#include <QImage>
#include <QMetaObject>
#include <QMutexLocker>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>

// The resources live in this static library: registered from outside every namespace.
static void initVideoPictures() {
  Q_INIT_RESOURCE(mediapictures);
}

namespace {

constexpr int kVertexIn = 0;
constexpr int kTextureIn = 1;

const char kVertexShader[] = R"(
attribute vec4 vertexIn;
attribute vec2 textureIn;
varying vec2 textureOut;
void main(void) {
  gl_Position = vertexIn;
  textureOut = textureIn;
}
)";

// The placeholder comes from its own unit (3), before the first picture only.
const char kFragmentShader[] = R"(
#ifdef GL_ES
precision mediump float;
#endif
varying vec2 textureOut;
uniform sampler2D tex_y;
uniform sampler2D tex_u;
uniform sampler2D tex_v;
uniform sampler2D tex_default;
uniform int drawDefault;
void main(void) {
  if (drawDefault != 0) {
    gl_FragColor = texture2D(tex_default, textureOut);
    return;
  }
  vec3 yuv;
  vec3 rgb;
  yuv.x = texture2D(tex_y, textureOut).r;
  yuv.y = texture2D(tex_u, textureOut).r - 0.5;
  yuv.z = texture2D(tex_v, textureOut).r - 0.5;
  rgb = mat3(1.0, 1.0, 1.0,
             0.0, -0.39465, 2.03211,
             1.13983, -0.58060, 0.0) * yuv;
  gl_FragColor = vec4(rgb, 1.0);
}
)";

}  // namespace

XGLWidget::XGLWidget(QWidget* parent) : QOpenGLWidget(parent) {
  initVideoPictures();
}

XGLWidget::~XGLWidget() {
  makeCurrent();
  if (m_idY) {
    const GLuint ids[] = {m_idY, m_idU, m_idV};
    glDeleteTextures(3, ids);
  }
  delete m_pDefaultTexture;
  delete m_pProgram;
  m_vertexBuffer.destroy();
  doneCurrent();
}

void XGLWidget::ShowYuv(unsigned char* yptr, unsigned char* uptr, unsigned char* vptr, uint width, uint height) {
  {
    QMutexLocker lock(&m_mutex);
    m_yptr = yptr;
    m_uptr = uptr;
    m_vptr = vptr;
    m_width = width;
    m_height = height;
  }
  // update() belongs to the GUI thread.
  QMetaObject::invokeMethod(this, "update", Qt::QueuedConnection);
}

void XGLWidget::initializeGL() {
  initializeOpenGLFunctions();
  // Texture row 0 lands at the top of the widget (the planes go up top row first), so the placeholder goes
  // up as it is: mirrored it would stand on its head.
  m_pDefaultTexture = new QOpenGLTexture(QImage(":/defaultVideoWnd"));
  glEnable(GL_DEPTH_TEST);

  static const GLfloat vertices[] = {
      -1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f, 1.0f, -1.0f,  // positions
      0.0f,  1.0f,  0.0f,  0.0f, 1.0f, 0.0f, 1.0f, 1.0f,   // texture coordinates
  };
  m_vertexBuffer.create();
  m_vertexBuffer.bind();
  m_vertexBuffer.allocate(vertices, sizeof vertices);

  m_pProgram = new QOpenGLShaderProgram(this);
  m_pProgram->addShaderFromSourceCode(QOpenGLShader::Vertex, kVertexShader);
  m_pProgram->addShaderFromSourceCode(QOpenGLShader::Fragment, kFragmentShader);
  m_pProgram->bindAttributeLocation("vertexIn", kVertexIn);
  m_pProgram->bindAttributeLocation("textureIn", kTextureIn);
  m_pProgram->link();
  m_pProgram->bind();
  m_pProgram->enableAttributeArray(kVertexIn);
  m_pProgram->enableAttributeArray(kTextureIn);
  m_pProgram->setAttributeBuffer(kVertexIn, GL_FLOAT, 0, 2, 2 * sizeof(GLfloat));
  m_pProgram->setAttributeBuffer(kTextureIn, GL_FLOAT, 8 * sizeof(GLfloat), 2, 2 * sizeof(GLfloat));
  m_textureUniformY = m_pProgram->uniformLocation("tex_y");
  m_textureUniformU = m_pProgram->uniformLocation("tex_u");
  m_textureUniformV = m_pProgram->uniformLocation("tex_v");
  m_textureUniformDefault = m_pProgram->uniformLocation("tex_default");
  m_drawDefaultUniform = m_pProgram->uniformLocation("drawDefault");

  GLuint ids[3];
  glGenTextures(3, ids);
  m_idY = ids[0];
  m_idU = ids[1];
  m_idV = ids[2];
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
}

void XGLWidget::resizeGL(int w, int h) {
  if (w > 0 && h > 0) glViewport(0, 0, w, h);
}

void XGLWidget::paintGL() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  m_pProgram->bind();
  m_vertexBuffer.bind();
  m_pProgram->setAttributeBuffer(kVertexIn, GL_FLOAT, 0, 2, 2 * sizeof(GLfloat));
  m_pProgram->setAttributeBuffer(kTextureIn, GL_FLOAT, 8 * sizeof(GLfloat), 2, 2 * sizeof(GLfloat));
  QMutexLocker lock(&m_mutex);
  const bool havePicture = m_yptr && m_uptr && m_vptr && m_width > 0 && m_height > 0;
  if (havePicture) {
    const GLsizei w = static_cast<GLsizei>(m_width);
    const GLsizei h = static_cast<GLsizei>(m_height);
    const GLsizei cw = static_cast<GLsizei>((m_width + 1) / 2);
    const GLsizei ch = static_cast<GLsizei>((m_height + 1) / 2);
    // Rows of odd widths are not multiples of four bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const struct {
      GLenum unit;
      GLuint id;
      GLsizei width, height;
      const unsigned char* data;
    } planes[] = {{GL_TEXTURE0, m_idY, w, h, m_yptr}, {GL_TEXTURE1, m_idU, cw, ch, m_uptr}, {GL_TEXTURE2, m_idV, cw, ch, m_vptr}};
    for (const auto& plane : planes) {
      glActiveTexture(plane.unit);
      glBindTexture(GL_TEXTURE_2D, plane.id);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE, plane.width, plane.height, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE,
                   plane.data);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  } else {
    glActiveTexture(GL_TEXTURE3);
    m_pDefaultTexture->bind();
  }
  glUniform1i(m_textureUniformY, 0);
  glUniform1i(m_textureUniformU, 1);
  glUniform1i(m_textureUniformV, 2);
  glUniform1i(m_textureUniformDefault, 3);
  glUniform1i(m_drawDefaultUniform, havePicture ? 0 : 1);
  glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
  glActiveTexture(GL_TEXTURE0);
}
