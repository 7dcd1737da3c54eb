// What the foundation may call in the script engine: the life cycle of its runtime
// object and the start-up steps that fill it.
//
//   BuildFunctionCatalogue();   // start-up, once
#pragma once

class CScriptRuntime;
void CreateRoom(CScriptRuntime*& room);
// Frees the field buffer of the text expansion.
void ShutDownRoom(CScriptRuntime& room);
void DeleteRoom(CScriptRuntime* room) noexcept;

// Start-up: the 8192-byte field buffer that VXGetVarsInStringExt works in.
void CreateExpansionScratchBuffer();
// Fills the function catalogue from the fixed list of built-in functions; a second
// start-up in the process leaves one copy.
void BuildFunctionCatalogue();
