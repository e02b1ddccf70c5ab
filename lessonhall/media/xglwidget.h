#pragma once

#include <QMutex>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>

class QOpenGLShaderProgram;
class QOpenGLTexture;

// Draws I420 pictures with a shader: the three planes go up as one-channel textures and the fragment
// shader turns Y, U and V into RGB. Until the first picture it shows the placeholder picture. Nothing in
// the classroom shows one; the video tiles draw their pictures themselves.
class XGLWidget : public QOpenGLWidget, protected QOpenGLFunctions {
  Q_OBJECT

 public:
  explicit XGLWidget(QWidget* parent = nullptr);
  ~XGLWidget() override;

 signals:
  void clicked();

 public slots:
  // Tightly packed planes (chroma (width + 1) / 2 x (height + 1) / 2); they must stay valid until the
  // next paint has drawn them. Any thread.
  void ShowYuv(unsigned char* yptr, unsigned char* uptr, unsigned char* vptr, uint width, uint height);

 protected:
  void initializeGL() override;
  void resizeGL(int w, int h) override;
  void paintGL() override;

 private:
  QOpenGLBuffer m_vertexBuffer;
  QOpenGLShaderProgram* m_pProgram = nullptr;
  int m_textureUniformY = -1;
  int m_textureUniformU = -1;
  int m_textureUniformV = -1;
  int m_textureUniformDefault = -1;
  int m_drawDefaultUniform = -1;
  GLuint m_idY = 0;
  GLuint m_idU = 0;
  GLuint m_idV = 0;
  QOpenGLTexture* m_pDefaultTexture = nullptr;
  unsigned char* m_yptr = nullptr;
  unsigned char* m_uptr = nullptr;
  unsigned char* m_vptr = nullptr;
  uint m_width = 0;
  uint m_height = 0;
  QMutex m_mutex;
};
