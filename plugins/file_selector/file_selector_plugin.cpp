/*
 * Registers the file-selector channel with the shared handler that refuses every call.
 */
#include "file_selector/file_selector_plugin.h"

#include "common/channels.h"
#include "common/unavailable_plugin.h"

void FileSelectorPluginRegister(ZunoPluginRegistrarRef registrar)
{
    plugins::registerUnavailable(registrar, plugins::channels::fileSelector);
}
