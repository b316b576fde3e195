// The application object: runs the main window modally, then the process ends.
#pragma once

#include "app.h"

class CTesselServerApp : public CWinApp {
 public:
  CTesselServerApp();
  BOOL InitInstance() override;
};

extern CTesselServerApp theApp;
