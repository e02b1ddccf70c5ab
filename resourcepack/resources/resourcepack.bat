@echo off
rem Builds the resource library: compiles the resource script and links it into resourcepack.dll.
rem Run from a developer prompt, where the resource compiler (rc) and the compiler (cl) are on PATH.
rem The library carries this script as its resource 10000 of type 256.
rem Output goes to the build folder next to this script, made if missing.
setlocal
set OUT=%~dp0build
if not exist "%OUT%" mkdir "%OUT%"
rc /nologo /fo "%OUT%\resourcepack.res" "%~dp0resourcepack.rc" || goto failed
cl /nologo /LD /O2 /Fe"%OUT%\resourcepack.dll" "%~dp0resourcepack.cpp" "%OUT%\resourcepack.res" || goto failed
echo resourcepack.dll built in %OUT%
endlocal
exit /b 0
:failed
echo building resourcepack.dll failed with error %ERRORLEVEL%
endlocal
exit /b 1
