# What the Windows build of the tests leaves out, by name, with what ties it to Linux. Under Wine
# the rest runs through ctest (scripts/windows/test.sh).

# Folders whose tests are scripts around Linux programs.
set(TARVO_LINUX_ONLY_AREAS
    config   # foreign configurations in the XDG folders, driven through the accessibility bus
    e2e      # AT-SPI over D-Bus: scripts/windows/wine_e2e.py drives the Windows client instead
    fuzz     # libFuzzer, clang only
    install) # the installed tree, the .deb

set(TARVO_LINUX_ONLY_TESTS
    # A throw-away PostgreSQL server reached by its Unix socket.
    archive_store_test archive_view_test archive_spool_test archive_import_test archive_kill_test
    archive_identity_test
    # inotify watching the configuration's folder.
    app_plaintext_test
    # mkfifo: a configuration or state file that is a pipe.
    app_startup_test app_userstate_test
    # fork with a file-size limit (setrlimit) under the camera panel.
    camera_panel_test
    # POSIX sockets in the test: a device that stalls, resets, trickles.
    hardening_faults_test
    # The resident memory read from /proc (sysconf(_SC_PAGESIZE)).
    livepage_page_test
    # fork and kill of a writer, SIGXFSZ under a file-size limit, a full tmpfs (unshare, mount).
    camera_video_test
    # The simulator started by fork and ended by SIGTERM; POSIX sockets in the test itself.
    devsim_cli_test devsim_link_shape_test
    # fork, chmod and another user, SIGXFSZ, tmpfs, flock held by a killed child.
    files_atomic_file_test files_full_disk_test files_partial_files_test
    # POSIX sockets in the test (a listener that never accepts, a mute peer); /proc/self/fd.
    link_connection_test link_release_test
    # fork with a file-size limit, chmod, tmpfs, RLIMIT_NOFILE, dirent.
    records_write_failure_test)

# Single cases of programs that otherwise run, as TARVO_LINUX_ONLY_CASES_<program> (gtest names).
# The README's recipe is a POSIX shell pipeline (printf | sha256sum) run through popen.
set(TARVO_LINUX_ONLY_CASES_app_config_test Config.EngineerPasswordFromTheReadmeRecipe)
# The user's configuration and the archive placed through XDG_CONFIG_HOME and XDG_DATA_HOME, which
# Windows does not read (%APPDATA% and %LOCALAPPDATA% there).
set(TARVO_LINUX_ONLY_CASES_app_language_test LanguageMenu.TheChoiceGoesToTheUserFileAndARestartIsOffered
    LanguageMenu.AFileThatCannotBeWrittenIsToldAndTheCheckStays)
set(TARVO_LINUX_ONLY_CASES_archive_window_test ArchiveCommandLine.ExportWithoutADisplay
    ArchiveCommandLine.ImportWithoutADisplay)
# A written workbook read back by the build machine's Python (openpyxl) through popen: on Windows
# the end-to-end run compares the client's workbook part by part with the Linux client's instead,
# where its downloads run (scripts/windows/wine_e2e.py says when).
set(TARVO_LINUX_ONLY_CASES_records_xlsx_writer_test Languages/Workbook.*
    WorkbookFile.NoRecordsGivesTitleAndHeadingsOnly WorkbookFile.WithoutSplitStationCountsAreSingleAndShortPayloadStops
    WorkbookFile.APositionThatIsNoPlaceShowsAsPrintfPrintsIt WorkbookFile.ASpeedTooLongForASheetStaysText)
# The pages in Wine's fonts are wider than the offscreen platform's 800-pixel screen, so the window
# cannot hold a page whole; on Linux they fit and the case holds.
set(TARVO_LINUX_ONLY_CASES_settings_window_test SettingsWindow.SizedToThePageShown)
