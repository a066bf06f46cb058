#pragma once
#include "TEventLinks.h"

#include <memory>

// The single owner of the shared services. It has no logic of its own: every other part reaches
// the services through the one host instance. Main thread only.
class TgsHost {
public:
    TgsHost();
    virtual ~TgsHost();
    TgsHost(const TgsHost&) = delete;
    TgsHost& operator=(const TgsHost&) = delete;

    // Creates and wires the services in their dependency order.
    void Init();

    TEventLinks* EventLinks() const { return FEventLinks.get(); }

private:
    // Declared in creation-independent order; the destructor frees them in its own fixed order.
    std::unique_ptr<TEventLinks> FEventLinks;
};

// The process-wide host; set by start-up before Init runs, nullptr before and after.
TgsHost* gsHost();
void SetgsHost(TgsHost* Host);
