// Visibility of the symbols that libtunlio.so exports; everything else stays hidden.
#pragma once

#define VANTOR_EXPORT __attribute__((visibility("default")))
