#pragma once

#include <QString>

// What the evaluation client reads of a service answer: a final answer's score and token id, from the
// JSON text in the first hypothesis's "transcript". Any text is accepted; what is not there stays unset.
struct EvaluationResult {
  bool final = false;     // "result" holds "final" true and a non-empty "hypotheses" array
  bool hasScore = false;  // the transcript is an object with a number "score"
  double score = 0.0;
  QString tokenId;

  static EvaluationResult read(const QString& text);
};
