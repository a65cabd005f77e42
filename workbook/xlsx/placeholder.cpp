// xlsx engine lands here.
