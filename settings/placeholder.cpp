// Settings file lands here.
