// Batch commands land here.
