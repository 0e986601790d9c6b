#include "collect/ksi_cpu.h"

void TCPU::GetInfo(int) {}
