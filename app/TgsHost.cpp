#include "TgsHost.h"

namespace {
TgsHost* GHost = nullptr;
}

TgsHost* gsHost() { return GHost; }
void SetgsHost(TgsHost* Host) { GHost = Host; }

TgsHost::TgsHost() = default;

void TgsHost::Init() { FEventLinks = std::make_unique<TEventLinks>(); }

TgsHost::~TgsHost() { FEventLinks.reset(); }
