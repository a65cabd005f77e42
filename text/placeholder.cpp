// Text operations land here.
