#pragma once

#include <string>

// Texts the classroom program shares between its parts.
namespace liveroom {

// The launcher's window, which the classroom's reports are addressed to.
inline constexpr char kLauncherWindowTitle[] = "LessonLobby";
inline constexpr char kClassroomTitle[] = "LessonHall";

// The service's page views.
inline constexpr const char* kPageViewPaths[] = {
    "/tidal-bayhall/view/common/chat",         "/tidal-bayhall/view/common/seekhelp",
    "/tidal-bayhall/view/login",               "/tidal-bayhall/view/teacher/roster",
    "/tidal-bayhall/view/common/classPet",     "/tidal-bayhall/view/common/controlBoard",
    "/tidal-bayhall/view/student",             "/tidal-bayhall/view/teacher",
};

// The secure websocket address of the speech-evaluation cloud (the CMake setting
// LUM_DEFAULT_SSOUND_SERVER_API).
extern const char kSpeechEvaluationEndpoint[];

// Texts of the speech evaluation and recognition, and the application id the RTC engine was initialised
// with; both empty until those parts set them.
inline std::string speechText;
inline std::string rtcApplicationId;

// The alphabet of the speech service's login token.
inline constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

}  // namespace liveroom
