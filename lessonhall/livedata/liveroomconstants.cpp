/*
 * Gives the endpoint its single definition, taken from the build-time macro.
 */
#include "liveroomconstants.h"

namespace liveroom {

const char kSpeechEvaluationEndpoint[] = LUM_DEFAULT_SSOUND_SERVER_API;

}  // namespace liveroom
