#pragma once

// The log shipper that hostagent runs: EntryPoint takes the batch folder (a blank and the folder in
// double quotes, as the tracking logger writes it), uploads every batch file of that folder and
// deletes each one the service accepted.
//
// Stand-in: the service is the API host of the registry value "apphost" under
// HKEY_CURRENT_USER\Software\Lumora\dtclass; each batch file goes by POST to kBatchUploadPath with the
// file's name in the query ("file") and its JSON text as the body; the service accepts it with status 200
// and {"errNo":0}. Results: 0 all uploaded, 1 some not accepted, 2 no API host, 3 the folder cannot be
// read.

inline constexpr const char* kBatchUploadPath = "/nlogtj/batch";

extern "C" int EntryPoint(void* instance, void* previousInstance, const wchar_t* commandLine, int showCommand);
