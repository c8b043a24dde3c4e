#pragma once
// NAT type detection: runs on the rendezvous main thread (lock held) once two probe answers came.
void NatType_Detect();
