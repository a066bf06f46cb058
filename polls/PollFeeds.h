#pragma once

// Adds the "Poll" feed ("POLL") to the feed factories every data source manager makes; call once
// at start-up, before the host is created (a second call changes nothing).
void RegisterPollFeed();
