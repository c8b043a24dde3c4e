// Runs LAN searches for a listener on a looper of its own. start posts a message, and onStart then
// triggers a search or joins a recent one, waits out the join window, passes the found devices to
// the listener and reports the end. mLock guards the two state flags, and mCondition lets stop cut
// the wait short.
#define LOG_TAG "TunlSearcher"
#include "vantor/TunlSearcher.h"

#include "vantor/TunlService.h"
#include "vantor/log.h"

namespace vantor {

TunlSearcher::TunlSearcher(TunlService* service, const sp<LanSearchListener>& listener)
    : mLooper(new VLooper), mService(service), mListener(listener) {}

void TunlSearcher::onFirstRef() {
    // The reflector holds a weak reference, which needs the first strong one to exist.
    mReflector = new VHandlerReflector<TunlSearcher>(this);
    mLooper->setName("TunlSearcher");
    mLooper->registerHandler(mReflector);
    mLooper->start();
}

TunlSearcher::~TunlSearcher() {
    requestExit();
    if (mReflector != nullptr)
        mLooper->unregisterHandler(mReflector->id());
    VLOGD("exit");
}

sp<ISearchHandler> TunlSearcher::searchHandler() const {
    return mService->getSearchHandler();
}

int TunlSearcher::start() {
    Mutex::Autolock l(mLock);
    if (mExiting || !mService->started())
        return -1;
    // A search already under way serves this call too, so no second message is posted.
    if (mSearching)
        return 0;
    const sp<INetEnvironment>& net = mService->getNetEnvironment();
    const int type = net != nullptr ? net->getNetworkType() : -1;
    if (type == -1 || type == 0 || searchHandler() == nullptr)
        return -2;
    mSearching = true;
    sp<VMessage> msg = new VMessage(kWhatStart, mReflector->id());
    msg->post();
    return 0;
}

int TunlSearcher::stop() {
    Mutex::Autolock l(mLock);
    if (mExiting)
        return -1;
    if (mSearching) {
        // Cleared before the signal, because onStart tests the flag on waking and then leaves
        // without calling the listener.
        mSearching = false;
        mCondition.signal();
        VLOGD("stop");
    }
    return 0;
}

int TunlSearcher::requestExit() {
    // Called before mLock is taken here, as stop locks it itself.
    stop();
    bool stopLooper = false;
    {
        Mutex::Autolock l(mLock);
        if (!mExiting) {
            mExiting = true;
            stopLooper = true;
        }
    }
    // Done outside mLock, since onStart takes that lock on the looper's side.
    if (stopLooper)
        mLooper->stop();
    return 0;
}

void TunlSearcher::onMessageReceived(const sp<VMessage>& msg) {
    if (msg->what() == kWhatStart)
        onStart();
}

void TunlSearcher::onStop() {
    mSearching = false;
}

void TunlSearcher::onStart() {
    Mutex::Autolock l(mLock);
    if (mExiting || !mSearching)
        return;
    VLOGD("onStart");
    const sp<ISearchHandler> handler = searchHandler();
    const int64_t elapsed = VLooper::GetNowUs() - handler->getLastSearchTime();
    // An older search is repeated, while one within the window is joined by just waiting. A
    // negative age, with the last search stamped later than now, ends the search without a report.
    if (elapsed > kJoinWindowUs) {
        handler->searchInLan(nullptr);
    } else if (elapsed < 0) {
        onStop();
        return;
    }
    // The wait takes nanoseconds and gives up mLock meanwhile, which is how stop gets in.
    mCondition.waitRelative(mLock, kJoinWindowUs * 1000);
    if (mExiting || !mSearching)
        return;
    handler->popDevices(mListener);
    mListener->onSearchFinished();
    onStop();
}

} // namespace vantor
