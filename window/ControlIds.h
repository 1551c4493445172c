#pragma once
// Control ids of the main window; tests and handlers speak of the same control.
enum MainWindowControl {
    IDC_SELECTOR = 1000,
    IDC_DELETE = 1002,
    IDC_CREATE = 1003,
    IDC_SOURCE_PATH = 1006,
    IDC_SAVE_PATH = 1007,
    IDC_BACKUP = 1008,
    IDC_RESTORE = 1009,
    IDC_ADD_PRECONFIGURED = 1010,
    IDC_RENAME = 1023,
    IDC_SAVE_ON_EXIT = 1024,
    IDC_BANNER = 1030,
    IDC_HELP_BUTTON = 1032,   // not IDC_HELP_BUTTON: Windows' headers take that name for a cursor
    IDC_ABOUT = 1039,
    IDC_INSTALL_SHORTCUTS = 1040,
    IDC_CHOOSE_SOURCE = 1050,
    IDC_IMPORT = 1053,
    IDC_DONATE = 1054,
    // The line under the selector that says what the last operation did, and its "Undo".
    IDC_STATUS_LINE = 1060,
    IDC_STATUS_UNDO = 1061,
    IDM_ABOUTBOX = 16,
    // The window menu's undo of the last RESTORE or IMPORT of the selected configuration.
    IDM_UNDO_OVERWRITE = 0x20,
    // ... and of the last BACKUP into its save folder.
    IDM_UNDO_BACKUP = 0x30,
    // Makes a folder that a sync engine keeps in step this working folder's shared folder.
    IDM_SHARE_CONFIGURATIONS = 0x40,
    // Brings back the last deleted configuration with its save folder.
    IDM_UNDO_DELETE = 0x50,
    // Makes the selected configuration of this machine a shared one.
    IDM_SHARE_SELECTED = 0x60,
    // The per-device files of the selected shared configuration.
    IDM_PER_DEVICE = 0x70,
    // This machine's device group among those that share the folder.
    IDM_DEVICE_GROUP = 0x80,
};
