// Resource and control numbers of the control panel applet.
#pragma once

#define IDI_APPLET 101
#define IDS_APPLET 101  // name, "\n", description
#define IDS_CAPTION 102

#define IDD_PORT 200
#define IDD_PERMISSIONS 201
#define IDD_SERVICE 202
#define IDD_ABOUT 203

// Port page.
#define IDC_PORT 1009
#define IDC_PORT_HELP 1040

// Permissions page.
#define IDC_READ_ONLY 1000
#define IDC_DENIED 1001
#define IDC_ADD 1002
#define IDC_UPDATE 1003
#define IDC_REMOVE 1004
#define IDC_GRANTS 1005
#define IDC_COMPANY 1010
#define IDC_USER 1011
#define IDC_DICTIONARY 1020
#define IDC_INI 1021

// Service page and its status texts.
#define IDC_INSTALL 1010
#define IDC_UNINSTALL 1011
#define IDC_STATUS 1044
#define IDS_INSTALLED 1010
#define IDS_UNINSTALLED 1011
#define IDS_INSTALL_FAILED 1012
#define IDS_STILL_RUNNING 1013
#define IDS_UNINSTALL_FAILED 1014
#define IDS_RUNNING 1015

// About page.
#define IDC_SERVER_VERSION 1030
#define IDC_APPLET_VERSION 1031

#define APPLET_VERSION_TEXT "4.00.2000"
#define APPLET_VERSION_NUMBERS 4, 0, 2000, 0
