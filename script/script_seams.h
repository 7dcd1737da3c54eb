// What the foundation may call in the script engine: the life cycle of its runtime
// object and the start-up steps that fill it.
//
//   BuildFunctionCatalogue();   // start-up, once
#pragma once

class CScriptRuntime;
void CreateRoom(CScriptRuntime*& room);
// Waits for the asynchronous procedure runs and frees the field buffer of the text
// expansion.
void ShutDownRoom(CScriptRuntime& room);
// Waits for every asynchronous procedure run to end and refuses new ones; shut-down
// calls it before the tag database goes, since a run reads and writes tags.
void EndAsyncProcedures();
void DeleteRoom(CScriptRuntime* room) noexcept;

// Start-up: the 8192-byte field buffer that VXGetVarsInStringExt works in.
void CreateExpansionScratchBuffer();
// Fills the function catalogue from the fixed list of built-in functions; a second
// start-up in the process leaves one copy.
void BuildFunctionCatalogue();
