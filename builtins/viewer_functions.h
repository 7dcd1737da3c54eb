// The built-in functions whose work is one request to the screen viewer (see
// builtins/viewer_request.h), and the cursor position. Without a viewer each gives its
// own fixed answer; with one, most give the viewer's reply.
#pragma once

struct CMathValue;

// CLOSE(screen, optInstance): kind 4; 0 with quality 0 for no text, 1 without a viewer.
void BuiltinClose(CMathValue* result, int argument_count, CMathValue** arguments);
// PRINTWINDOW(...): kind 13 without data; always 0.
void BuiltinPrintWindow(CMathValue* result, int argument_count, CMathValue** arguments);
// VIEWERPOSTMESSAGE(screen, message, optWParam, optLParam, optInstance): kind 9; 1 once
// the arguments are usable (0 with quality 0 before), whatever the viewer replies.
void BuiltinViewerPostMessage(CMathValue* result, int argument_count, CMathValue** arguments);
// ISSCREENOPEN(screen, optInstance), also ISSCREENOPEN2: kind 5; 0 without a viewer.
void BuiltinIsScreenOpen(CMathValue* result, int argument_count, CMathValue** arguments);
// ISVIEWERINFOCUS() and SETVIEWERINFOCUS(): the web-enforced viewer window directly
// (foreground window), else kinds 1 and 2; without a viewer 0 (SETVIEWERINFOCUS with
// quality 0).
void BuiltinIsViewerInFocus(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinSetViewerInFocus(CMathValue* result, int argument_count, CMathValue** arguments);
// XGET(object, property, ...), XSET(object, property, value, ...), XRUN(object, method,
// ...): kind 6 through a named memory of this thread; the reply text (XGET, XRUN) or "1"
// (XSET) when the viewer replies other than 0.
void BuiltinXGet(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinXSet(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinXRun(CMathValue* result, int argument_count, CMathValue** arguments);
// POSTKEY(down, wparam, lparam): kind 12 (down 1) or 11; 1 sent, 0 without a viewer.
void BuiltinPostKey(CMathValue* result, int argument_count, CMathValue** arguments);
// PRINTSETUP(): kind 17; -1 without a viewer.
void BuiltinPrintSetup(CMathValue* result, int argument_count, CMathValue** arguments);
// OPENPREVIOUS(optX1, optY1, optX2, optY2): kind 16; 0 without a viewer.
void BuiltinOpenPrevious(CMathValue* result, int argument_count, CMathValue** arguments);
// GetScrInfo(screen, "tag" or kind, optKind, optInstance): kind 18 per information kind;
// quality 0 on every path.
void BuiltinGetScrInfo(CMathValue* result, int argument_count, CMathValue** arguments);
// The named requests: KeyPad, ShowInplaceInput, ShowMessageBox, RDFileN,
// SaveScreenShot, GetPerformanceMetric (after its own checks).
void BuiltinKeypad(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinShowInplaceInput(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinShowMessageBox(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinRdFileN(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinSaveScreenShot(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinGetPerformanceMetric(CMathValue* result, int argument_count, CMathValue** arguments);
// SECUREVIEWERRELOAD(file): always -3 with quality 0.
void BuiltinSecureViewerReload(CMathValue* result, int argument_count, CMathValue** arguments);
// GETCURSORX(), GETCURSORY(): the mouse cursor in screen pixels; -1 when unknown.
void BuiltinGetCursorX(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinGetCursorY(CMathValue* result, int argument_count, CMathValue** arguments);
