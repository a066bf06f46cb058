#pragma once
#include "content/TGPIItem.h"

#include <QString>

// What the core and the control API may do to a poll source's plug-in without knowing the poll
// library: open it, close it, reset it. Main thread only.
class IPollControl {
public:
    // Starts taking votes; false when it was open already. Its closing time, if set, counts from now.
    virtual bool OpenPoll() = 0;
    // Stops taking votes; false when it was closed already.
    virtual bool ClosePoll() = 0;
    // Forgets every vote; an open poll stays open.
    virtual void ResetPoll() = 0;
    virtual bool IsPollOpen() const = 0;
    // Runs gaPollOpen, gaPollClose or gaPollReset; other actions do nothing.
    void ApplyPollAction(TGPIAction Action)
    {
        if (Action == gaPollOpen)
            OpenPoll();
        else if (Action == gaPollClose)
            ClosePoll();
        else if (Action == gaPollReset)
            ResetPoll();
    }

protected:
    ~IPollControl() = default;
};
