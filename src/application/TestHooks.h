#pragma once

class Application;
class QMessageBox;

// Hooks for integration tests, compiled only into test builds (OSTRIVANE_TEST_HOOKS, on in the ci
// and tsan presets): OSTRIVANE_TEST_QUIT_AFTER_MS ends the run as the quit command does after that
// many milliseconds, and OSTRIVANE_TEST_CRASH_AFTER_MS makes the program die of SIGSEGV after that
// many, and OSTRIVANE_TEST_EXIT_BOX_AFTER_MS shows, after that many, a message box that ends the
// program and answers it with Ok once it runs; OSTRIVANE_TEST_GOLIVE_AFTER_MS posts the request to
// go live that many milliseconds after the commander tree runs, as the GO LIVE button does; and
// OSTRIVANE_TEST_UNPLUG_CAMERA_AFTER_MS and OSTRIVANE_TEST_REPLUG_CAMERA_AFTER_MS pull the simulated
// camera out and plug it back in that many milliseconds after it first streams; OSTRIVANE_TEST_SAVE_OUTPUT_SIZE (WIDTHxHEIGHT)
// opens the preferences as soon as the tree runs, types that output size on the video page and
// presses SAVE; OSTRIVANE_TEST_EXIT_AFTER_MS chooses the tray menu's Exit after that many;
// OSTRIVANE_TEST_RECONNECT_TICK_MS ticks the ten steps of the countdown before a reconnect every
// that many milliseconds instead of every second, and OSTRIVANE_TEST_PUBLISH_DELAY_MS makes the
// stream writers wait that many (instead of 8 s) after a stop before they publish again.
// OSTRIVANE_TEST_OVERFLOW_WORKER_AFTER_MS starts, after that many, a worker thread that overflows
// its stack. In other builds this does nothing. OSTRIVANE_TEST_NOTICE_FADE_MS: see noticeFadeMs.
void armTestHooks(Application& app);
// In test builds, answers the box that refuses a start after OSTRIVANE_TEST_QUIT_AFTER_MS.
void armStartupRefusalAnswer(QMessageBox& box);
// How long the start's notices stay unanswered: OSTRIVANE_TEST_NOTICE_FADE_MS in test builds when
// set, else productDefault.
int noticeFadeMs(int productDefault);
