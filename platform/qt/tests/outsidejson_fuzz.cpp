// Fuzz target of the outside-JSON reader against Qt's own reader: a text it accepts gives Qt's document,
// a text Qt refuses it refuses too, and of the texts Qt reads it refuses those with a key repeated within
// one object: those whose document holds fewer members than the text writes keys, as Qt keeps one member
// of each repeated key, and no others but those with two keys of one compared form.
#include "platform/outsidejson.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <sanitizer/lsan_interface.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// The keys a text Qt reads writes: one ':' outside strings each.
size_t keysWritten(const QByteArray& text) {
  size_t keys = 0;
  bool inString = false;
  for (int i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == ':') {
      ++keys;
    }
  }
  return keys;
}

// The members of every object in the document.
size_t membersOf(const QJsonDocument& document) {
  std::vector<QJsonValue> open;
  open.push_back(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()));
  size_t members = 0;
  while (!open.empty()) {
    const QJsonValue value = open.back();
    open.pop_back();
    if (value.isObject()) {
      const QJsonObject object = value.toObject();
      members += static_cast<size_t>(object.size());
      for (auto it = object.begin(); it != object.end(); ++it) open.push_back(it.value());
    } else if (value.isArray()) {
      for (const QJsonValue element : value.toArray()) open.push_back(element);
    }
  }
  return members;
}

// A key as the reader above compares it at the least: an unpaired surrogate read as U+FFFD, and nothing
// after a NUL.
QString comparedForm(const QString& key) {
  QString form;
  for (int i = 0; i < key.size(); ++i) {
    const QChar c = key[i];
    if (c.isHighSurrogate() && i + 1 < key.size() && key[i + 1].isLowSurrogate()) {
      form += c;
      form += key[++i];
      continue;
    }
    form += c.isSurrogate() ? QChar(QChar::ReplacementCharacter) : c;
    if (c.isNull()) break;
  }
  return form;
}

// True when an object of the document holds two keys of one compared form: keys that Qt may keep apart
// (two different lone surrogates, which it compares unit by unit; keys with a NUL, which make its order
// of keys inconsistent, so that two it takes for one need not meet) and the reader above may refuse.
bool holdsKeysOfOneForm(const QJsonDocument& document) {
  std::vector<QJsonValue> open;
  open.push_back(document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array()));
  while (!open.empty()) {
    const QJsonValue value = open.back();
    open.pop_back();
    if (value.isObject()) {
      const QJsonObject object = value.toObject();
      QSet<QString> forms;
      for (auto it = object.begin(); it != object.end(); ++it) {
        const QString form = comparedForm(it.key());
        if (forms.contains(form)) return true;
        forms.insert(form);
        open.push_back(it.value());
      }
    } else if (value.isArray()) {
      for (const QJsonValue element : value.toArray()) open.push_back(element);
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QByteArray text(reinterpret_cast<const char*>(data), static_cast<int>(size));
  QJsonParseError error{};
  const QJsonDocument document = platform::readOutsideJson(text, &error);

  // Qt's reader alone leaks what a repeated key replaces: what it allocates here is not looked at. A
  // repeat the reader above let through leaks in its own call and is reported.
  QJsonParseError qtError{};
  __lsan_disable();
  const QJsonDocument qt = QJsonDocument::fromJson(text, &qtError);
  __lsan_enable();
  const bool qtReads = qtError.error == QJsonParseError::NoError;
  const bool merged = qtReads && keysWritten(text) > membersOf(qt);  // Qt kept one of two keys
  const bool refusedForARepeat = error.error == QJsonParseError::IllegalValue && error.offset == 0;

  if (!document.isNull()) {
    if (!qtReads || merged || error.error != QJsonParseError::NoError || document != qt) __builtin_trap();
  } else if (qtReads) {
    // Qt sorts an object's keys and merges neighbours that compare equal. Where it merged none, a refusal
    // is right only for keys of one compared form (see holdsKeysOfOneForm).
    if ((!merged && !holdsKeysOfOneForm(qt)) || !refusedForARepeat) __builtin_trap();
  } else if (!refusedForARepeat && (error.error != qtError.error || error.offset != qtError.offset)) {
    __builtin_trap();  // Qt's refusal is passed on as it is
  }
  return 0;
}
