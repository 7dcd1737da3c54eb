// The runtime task and tag functions: requests to the runtime programs (RECIPE, REPORT,
// MATH and FORCEPLC to the executable "CEORVO", the three task functions to the embedded
// runtime's window through the task-control block, PRINT through the print server), in
// runtime_program_functions.cpp; and the tags named at run time (FORCETAGCHANGE,
// SetTagValue, GetTagValue, ClassMembersToStrVector), in tag_access_functions.cpp.
#pragma once

struct CMathValue;

// runtime_program_functions.cpp
void BuiltinRecipe(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinReport(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinPrint(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinMath(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinStartTask(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinIsTaskRunning(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinEndTask(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinForcePLC(CMathValue* result, int argument_count, CMathValue** arguments);

// tag_access_functions.cpp
void BuiltinForceTagChange(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinSetTagValue(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinGetTagValue(CMathValue* result, int argument_count, CMathValue** arguments);
void BuiltinClassMembersToStrVector(CMathValue* result, int argument_count, CMathValue** arguments);

// The name of the task-control block, and the characters of a task name it holds.
inline constexpr const char16_t* task_control_block_name = u"CEOrvoManageTaskFileMapping";
inline constexpr int task_control_block_size = 512;
inline constexpr int task_name_max = 255;
