-- The application's statements over imported DBF exports, with their
-- parameters bound by name (one of them named by a reserved word).
-- args: --marks --header --load dbf={dir}dbf.dbf --load TB={dir}tb.dbf --load par={dir}par.dbf --param par=101 --param group=g1 --param type=A --param nothing=x
-- exit: 0
select sum(ob_pvalue) as val from dbf where shif=:par and pgroup=:group;
select sum(ob_pvalue) as val from dbf where shif=:par and pgroup='none';
select Val from par where trim(shif)=:par and trim(type)<>:type;
select Val from par where trim(shif)=:par and trim(type)=:type;
select smetka, sum(nsdt) nsdt, sum(kskt) as kskt
from TB
group by smetka;
select count(*) lines from TB
