#pragma once

// The classroom commands the teacher's side sends inside the RTC data stream (messageType 3); each
// mirrors a long-connection signal. 34 is sent too and does nothing here.
enum StreamCommand : int {
  STREAM_CMD_MUTEAUDIO = 31,
  STREAM_CMD_HEADMOVE = 32,
  STREAM_CMD_PAGETURN = 33,
  STREAM_CMD_SHOWQUESTION = 35,
  STREAM_CMD_CLEARALL = 36,
  STREAM_CMD_VIDEOOPEN = 37,
};

// The in-band message types.
enum StreamMessageType : int {
  STREAM_MSG_PAGE = 1,
  STREAM_MSG_ACK_PROBE = 2,
  STREAM_MSG_CLASSROOM = 3,
  STREAM_MSG_VIDEO = 4,
  STREAM_MSG_QUESTION = 9,
};
