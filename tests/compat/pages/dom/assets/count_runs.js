window.fileRuns++;
