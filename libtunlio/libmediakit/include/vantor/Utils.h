// Conversion of a stream description between MetaData and VMessage, codec configuration included.
#pragma once

#include "vantor/Errors.h"
#include "vantor/Export.h"
#include "vantor/RefCounted.h"

namespace vantor {

class MetaData;
class VMessage;

// OK, or BAD_VALUE for a Vorbis description without its books (and then no message).
VANTOR_EXPORT status_t convertMetaDataToMessage(const sp<MetaData>& meta, sp<VMessage>* format);
VANTOR_EXPORT void convertMessageToMetaData(const sp<VMessage>& format, sp<MetaData>& meta);

} // namespace vantor
