// Session lands here.
