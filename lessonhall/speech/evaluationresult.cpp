/*
 * Parses an answer in two stages: the outer JSON for the final flag and hypotheses, then the first
 * hypothesis's transcript, itself JSON text, for the score and token id. Each stage returns early
 * with whatever it has set so far.
 */
#include "evaluationresult.h"

#include <QJsonArray>
#include <QJsonObject>

#include "platform/outsidejson.h"

EvaluationResult EvaluationResult::read(const QString& text) {
  EvaluationResult result;
  const QJsonDocument document = platform::readOutsideJson(text.toUtf8());
  if (!document.isObject()) return result;
  const QJsonObject answer = document.object().value("result").toObject();
  const QJsonArray hypotheses = answer.value("hypotheses").toArray();
  if (!answer.value("final").toBool() || hypotheses.isEmpty()) return result;
  result.final = true;
  const QString transcriptText = hypotheses.first().toObject().value("transcript").toString();
  const QJsonDocument transcript = platform::readOutsideJson(transcriptText.toUtf8());
  if (!transcript.isObject()) return result;
  const QJsonObject fields = transcript.object();
  if (fields.value("score").isDouble()) {
    result.hasScore = true;
    result.score = fields.value("score").toDouble();
  }
  const QJsonValue token = fields.value("token_id");
  // A numeric token id is written with 17 significant digits, so 123456789012 stays "123456789012"
  // and not an exponent form.
  result.tokenId = token.isDouble() ? QString::number(token.toDouble(), 'g', 17) : token.toString();
  return result;
}
