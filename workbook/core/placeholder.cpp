// Shared value conversions land here.
