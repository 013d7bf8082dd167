@echo off
rem plovik for cmd: run it as "call plovik EXPR". It runs the program, then
rem lets PLOVIK follow the memory, and hands on the program's exit status.
rem
rem The stored value is asked for with the stamp of its store (--mirror:
rem "#STAMP:VALUE", read from the file whatever PLOVIK holds), and becomes
rem PLOVIK when the stamp is not the one last mirrored; the line is the
rem mark, PLOVIK_MIRRORED. A PLOVIK set by hand stays until the next store,
rem which replaces it whatever the two values. Nothing from the file is ever
rem run: the value is the program's number text, set in quotes.
rem
rem for /f runs its command in a cmd /c of its own, which takes away the
rem first and the last quote of its line when the program's folder holds a
rem bracket, "&" or "^" (as "Program Files (x86)" does): the line is given a
rem pair of quotes more, written ^" so that the program's path stays in the
rem quotes of this line.
setlocal DisableDelayedExpansion
@PLOVIK@ %*
set "_plovik_status=%ERRORLEVEL%"
set "_plovik_line="
for /f "delims=" %%v in ('^"@PLOVIK@ --mirror 2^>nul^"') do set "_plovik_line=%%v"
if not defined _plovik_line goto plovik_done
set "_plovik_value="
for /f "tokens=1* delims=:" %%a in ("%_plovik_line%") do set "_plovik_value=%%b"
if not defined _plovik_value goto plovik_done
setlocal EnableDelayedExpansion
if "!_plovik_line!"=="!PLOVIK_MIRRORED!" goto plovik_done
endlocal & endlocal & set "PLOVIK=%_plovik_value%" & set "PLOVIK_MIRRORED=%_plovik_line%" & exit /b %_plovik_status%
:plovik_done
exit /b %_plovik_status%
