@echo off
rem plovik for cmd: run it as "call plovik EXPR". It runs the program, then
rem lets PLOVIK follow the memory, and hands on the program's exit status.
rem
rem The stored value is asked for with PLOVIK given as a mirror, so that the
rem file is read, and becomes PLOVIK (and PLOVIK_MIRRORED, the mark) when it
rem is not the value last mirrored: a PLOVIK set by hand stays until a new
rem value is stored. Nothing from the file is ever run: the value is the
rem program's number text, set in quotes.
setlocal DisableDelayedExpansion
@PLOVIK@ %*
set "_plovik_status=%ERRORLEVEL%"
set "_plovik_value="
for /f "delims=" %%v in ('set "PLOVIK=0" ^& set "PLOVIK_MIRRORED=0" ^& @PLOVIK@ --recall 2^>nul') do set "_plovik_value=%%v"
if not defined _plovik_value goto plovik_done
setlocal EnableDelayedExpansion
if "!_plovik_value!"=="!PLOVIK_MIRRORED!" goto plovik_done
endlocal & endlocal & set "PLOVIK=%_plovik_value%" & set "PLOVIK_MIRRORED=%_plovik_value%" & exit /b %_plovik_status%
:plovik_done
exit /b %_plovik_status%
