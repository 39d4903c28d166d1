# Libraries the application layer needs once the code that uses them exists.
# Each is looked up only when present, so a lower layer can be built and
# tested before the packages of a higher one are installed.
set(MIROL_APP_EXTRA_DEPS "")
