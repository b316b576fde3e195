// The TesselClient application: runs the main window modally.
#pragma once

#include "app.h"

class CTesselClientApp : public CWinApp {
 public:
  CTesselClientApp() = default;
  ~CTesselClientApp() override = default;
  BOOL InitInstance() override;
};

extern CTesselClientApp theApp;
