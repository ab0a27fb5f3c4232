window.attributeRuns++;
