-- The trial-balance text in three lines with CR LF between them.
-- args: --load TB={dir}tb.dbf
-- exit: 0
select smetka, sum(nsdt) nsdt
from TB 
group by smetka
