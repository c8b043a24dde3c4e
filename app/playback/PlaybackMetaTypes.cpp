/*
 * Makes both structs known to Qt's metatype system by name, as queued connections require.
 */
#include "PlaybackMetaTypes.h"

#include "RQ_Record_Result_Info.h"
#include "Series_Play_Info_t.h"

#include <QMetaType>

void RegisterPlaybackMetaTypes() {
    qRegisterMetaType<RQ_Record_Result_Info>("RQ_Record_Result_Info");
    qRegisterMetaType<Series_Play_Info_t>("Series_Play_Info_t");
}
