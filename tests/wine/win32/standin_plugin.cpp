// One stand-in plug-in: its registration entry point, declared by the real plug-in's header,
// records the call and the registrar it was given.

#include STANDIN_PLUGIN_HEADER

#include "standin_engine.h"

#define STANDIN_TEXT(name) #name
#define STANDIN_NAME(name) STANDIN_TEXT(name)

void STANDIN_PLUGIN_ENTRY(ZunoPluginRegistrarRef registrar)
{
    ZunoStandInPluginRegistered(STANDIN_NAME(STANDIN_PLUGIN_ENTRY), registrar);
}
