// xls engine lands here.
