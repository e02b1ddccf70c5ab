#include "evaluationresult.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "platform/repeatedjsonkey.h"

EvaluationResult EvaluationResult::read(const QString& text) {
  EvaluationResult result;
  if (platform::jsonRepeatsAKey(text.toStdString())) return result;
  const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
  if (!document.isObject()) return result;
  const QJsonObject answer = document.object().value("result").toObject();
  const QJsonArray hypotheses = answer.value("hypotheses").toArray();
  if (!answer.value("final").toBool() || hypotheses.isEmpty()) return result;
  result.final = true;
  const QString transcriptText = hypotheses.first().toObject().value("transcript").toString();
  if (platform::jsonRepeatsAKey(transcriptText.toStdString())) return result;
  const QJsonDocument transcript = QJsonDocument::fromJson(transcriptText.toUtf8());
  if (!transcript.isObject()) return result;
  const QJsonObject fields = transcript.object();
  if (fields.value("score").isDouble()) {
    result.hasScore = true;
    result.score = fields.value("score").toDouble();
  }
  const QJsonValue token = fields.value("token_id");
  result.tokenId = token.isDouble() ? QString::number(token.toDouble(), 'g', 17) : token.toString();
  return result;
}
