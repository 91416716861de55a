// Grid reports, preview and workbook export live here.
