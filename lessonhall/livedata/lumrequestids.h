/*
 * Each id is a static const int, so every file that includes this header gets its own internal
 * copy and can use the value as a constant expression. The values fall into bands: 0, 100 and 200
 * for plain requests and file transfers, 11003 to 11040 for HTTP results, and 300004 to 399999 for
 * pushed long-connection signals. The connection's quality and state signals sit apart, at 30000
 * and 31025 to 31027. No two names share a value, so one id's observers never receive another id's
 * results.
 */
#pragma once

// The one integer vocabulary of the classroom's network traffic: the handler id a request is sent under,
// the notification id its result arrives under, and the signal numbers of the long connection (pushed
// messages and the connection's own state changes).

static const int LUM_HTTP_ID_SIMPLE_REQUEST = 0;
// LumMessageAdapter starts every download under this id and every upload under LUM_HTTP_ID_UPLOAD,
// whatever the task, so one observer per id sees all transfers of that kind.
static const int LUM_HTTP_ID_DOWNLOAD = 100;
static const int LUM_HTTP_ID_UPLOAD = 200;
static const int LUM_HTTP_ID_GET_LIVEINFO = 11003;
static const int LUM_HTTP_ID_GET_IMAGEINFO = 11004;
static const int LUM_HTTP_ID_PULL_OLDMESSAGE = 11006;
static const int LUM_HTTP_ID_GET_UPGRADE = 11008;
static const int LUM_HTTP_ID_ATTEND_ROOM = 11009;
static const int LUM_HTTP_ID_GET_POSITION = 11018;
// For a server answer 99, LumMessageAdapter returns after posting here, so the request's own id
// gets no result for that answer.
static const int LUM_HTTP_ID_REMOTE_LOGIN = 11026;
static const int LUM_HTTP_ID_GET_BEANINFO = 11027;
static const int LUM_HTTP_IMAGE_COLLECTION = 11030;
static const int LUM_HTTP_ID_STUDENTINFO = 11032;
static const int LUM_HTTP_ID_USER_JOINORLEAVE_ROOM = 11033;
static const int LUM_HTTP_ID_GET_MEDIAMESSAGE = 11037;
static const int LUM_HTTP_CONNECTMIC_CALLBACK = 11038;
static const int LUM_HTTP_ID_USER_OVERCONNECTMIC = 11039;
static const int LUM_HTTP_ID_CHECK_CONNECTMICSTATE = 11040;
static const int LUM_SCS_ID_SEND_CLASSOVER = 300004;
static const int LUM_SCS_ID_GET_VUZEVUDFOIMAGE = 300007;
static const int LUM_SCS_ID_ATTEND_SUCCESS = 300009;
static const int LUM_SCS_ID_LEAVE_RESULT = 300010;
static const int LUM_SCS_ID_GET_TRANSFERDATA = 300011;
static const int LUM_SCS_ID_SELECT_RESULT = 300013;
static const int LUM_SCS_ID_REMOTE_LOGIN = 300014;
static const int LUM_SCS_ID_BEAN_NOTICE = 300015;
static const int LUM_SCS_ID_OTHER_JOINORLEAVE_STATE = 300016;
static const int LUM_SCS_ID_DEVICE_CHANGED = 300020;
static const int LUM_SCS_ID_QUALITY_LEVEL = 30000;
static const int LUM_SCS_ID_GET_SIGN_FAILED = 31025;
static const int LUM_SCS_ID_CONNECTED = 31026;
static const int LUM_SCS_ID_DISCONNECTED = 31027;
static const int LUM_SCS_ID_QUESTIONTRANSER = 300021;
static const int LUM_SCS_ID_VIDEO = 300022;
static const int LUM_SCS_ID_MUTEAUDIO = 300023;
static const int LUM_SCS_ID_HEADMOVE = 300024;
static const int LUM_SCS_ID_PAGETURN = 300025;
static const int LUM_SCS_ID_SHOWQUESTION = 300026;
static const int LUM_SCS_ID_CLEARALL = 300027;
static const int LUM_SCS_ID_VIDEOOPEN = 300028;
static const int LUM_SCS_ID_ROOMCONFIG = 300030;
static const int LUM_SCS_ID_TEACHER_MICMUTE = 300031;
static const int LUM_SCS_ID_TEACHER_CAMERAMUTE = 300032;
static const int LUM_SCS_ID_REFRESHIMAGE = 300033;
static const int LUM_SCS_ID_ALLSEND_BEAN = 300034;
static const int LUM_SCS_ID_UPWARD_THUMBUP = 300035;
static const int LUM_SCS_ID_BARRAGE_MESSAGE = 300037;
static const int LUM_SCS_ID_USER_CONNECTMIC = 300038;
static const int LUM_SCS_ID_OTHER_CONNECTMIC = 300040;
static const int LUM_SCS_ID_CONNECTMIC_MOVEWND = 300041;
static const int LUM_SCS_ID_NATIVESYNCH_MESSAGE = 399999;
