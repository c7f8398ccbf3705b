#pragma once
// The built-ins that load, save, free and browse texture libraries.
struct CallRecord;

void builtinRendLoadTextureLibrary(CallRecord* record);
void builtinRendSaveTextureLibrary(CallRecord* record);
void builtinRendFreeTextureLibrary(CallRecord* record);
void builtinRendBrowseTextureLibrary(CallRecord* record);
