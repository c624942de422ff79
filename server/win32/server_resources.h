// Resource numbers of orxiosvr.exe.
#pragma once

#define IDI_SERVER 101
#define IDC_SHUTDOWN 2 // the dialog's Shutdown button (IDCANCEL)
#define IDC_RUNNING_TEXT 1000
#define SERVER_VERSION_TEXT "4.00.2000"
#define SERVER_VERSION_NUMBERS 4, 0, 2000, 0
