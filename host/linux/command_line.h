#pragma once

#include <QByteArrayList>

// The process's arguments after the program name, as UTF-8 texts in order. An argument that is not
// valid UTF-8 becomes the empty text and keeps its place.
QByteArrayList commandLineArgumentsUtf8(int argc, const char *const *argv);
