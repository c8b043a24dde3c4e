// The consumer's LAN search: one search window on the searcher's own looper thread, every device
// found handed to the listener, then onSearchFinished. A start within 2.25 s of the last window
// joins that window.
#pragma once

#include "vantor/Condition.h"
#include "vantor/Export.h"
#include "vantor/LanSearchListener.h"
#include "vantor/Mutex.h"
#include "vantor/RefCounted.h"
#include "vantor/TunlComponents.h"
#include "vantor/VHandlerReflector.h"
#include "vantor/VLooper.h"
#include "vantor/VMessage.h"
#include "vantor/sp.h"

namespace vantor {

class TunlService;

class VANTOR_EXPORT TunlSearcher : public RefCounted {
public:
    static constexpr uint32_t kWhatStart = 16;
    static constexpr int64_t kJoinWindowUs = 2250000;

    TunlSearcher(TunlService* service, const sp<LanSearchListener>& listener);

    // 0 searching, -1 service not started or searcher exiting, -2 no LAN (none or mobile network).
    int start();
    int stop();
    int requestExit();
    void onMessageReceived(const sp<VMessage>& msg);

protected:
    ~TunlSearcher() override;
    void onFirstRef() override;

private:
    void onStart();
    void onStop();
    sp<ISearchHandler> searchHandler() const;

    Condition mCondition;
    Mutex mLock;
    sp<VHandlerReflector<TunlSearcher>> mReflector;
    sp<VLooper> mLooper;
    TunlService* mService;
    sp<LanSearchListener> mListener;
    bool mSearching = false;
    bool mExiting = false;
};

} // namespace vantor
